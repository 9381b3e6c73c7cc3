// The blocks of an analysed page as the edit tool changes them.
#include <algorithm>
#include <cmath>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/tools/zefPdf.EditContent.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::app::detail {

// Analyses one page when constructed and answers everything else from that layout. At turns a
// point into a block index, and the editing methods take such an index back. Each edit opens a
// TzpChange before it passes the PDF, the layout and the index to the engine. No method here
// renews the layout, so indexes and boxes describe the page as it was analysed.
TzpPageBlocks::TzpPageBlocks(TzpDocument& ADoc, int32_t APage)
    : FDoc(ADoc), FLayout(PdfAnalyzePage(&PdfOf(ADoc), APage)) {}

TzpPageBlocks::~TzpPageBlocks() = default;

TzpBlockInfo TzpPageBlocks::At(const TpdfPoint& APoint) const {
  TzpBlockInfo info;
  info.Index = FLayout->BlockAt(APoint);
  // A negative index means no block at the point; the other fields then keep their defaults.
  if (info.Index < 0) return info;
  const TpdfLayoutBlock& b = FLayout->Blocks[static_cast<size_t>(info.Index)];
  info.IsText = b.Kind == lkParagraph || b.Kind == lkHeading || b.Kind == lkListItem || b.Kind == lkCell;
  info.Box = b.Box;
  info.Text = Utf16ToUtf8(b.Text);
  if (info.IsText) {
    const TpdfTextStyle style = TpdfTextStyle::FromBlock(*FLayout, info.Index);
    info.FontSize = style.Size;
    info.Family = style.Family;
    info.Bold = style.Bold;
    info.Italic = style.Italic;
    // Clamps a 0..1 component and rounds it to 8 bits; packed below as opaque ARGB, red 1, green
    // 0.5, blue 0 give 0xFFFF8000.
    const auto c = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    info.Color = 0xFF000000u | c(style.Color.R) << 16 | c(style.Color.G) << 8 | c(style.Color.B);
  }
  return info;
}

void TzpPageBlocks::Move(int32_t AIndex, const TpdfRect& ABox) {
  TzpChange change(FDoc);
  PdfMoveBlock(&PdfOf(FDoc), *FLayout, AIndex, ABox);
}

void TzpPageBlocks::ReplaceText(int32_t AIndex, const std::string& AText, double ASize, int32_t AAlign) {
  TpdfTextStyle style = TpdfTextStyle::FromBlock(*FLayout, AIndex);
  // A size of zero or less keeps the block's own, as does an alignment other than 1, 2 or 3.
  if (ASize > 0) style.Size = ASize;
  if (AAlign == 1) style.Align = taCenter;
  if (AAlign == 2) style.Align = taRight;
  if (AAlign == 3) style.Align = taJustify;
  TzpChange change(FDoc);
  PdfReplaceBlockText(&PdfOf(FDoc), *FLayout, AIndex, AText, style);
}

void TzpPageBlocks::ReplaceImage(int32_t AIndex, const TBytes& AData) {
  TzpChange change(FDoc);
  PdfReplaceBlockImage(&PdfOf(FDoc), *FLayout, AIndex, AData);
}

void TzpPageBlocks::Rotate(int32_t AIndex) {
  TzpChange change(FDoc);
  PdfRotateBlock(&PdfOf(FDoc), *FLayout, AIndex, 1);
}

void TzpPageBlocks::Delete(int32_t AIndex) {
  TzpChange change(FDoc);
  PdfDeleteBlocks(&PdfOf(FDoc), *FLayout, {AIndex});
}

}  // namespace zef::app::detail
