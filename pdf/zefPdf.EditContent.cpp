#include "pdf/zefPdf.EditContent.h"

#include <algorithm>
#include <memory>

#include "pdf/zefPdf.AutoTag.h"
#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Errors.h"
#include "pdf/zefPdf.Images.h"
#include "pdf/zefPdf.Objects.h"
#include "pdf/zefPdf.Writer.h"

namespace {

const TpdfLayoutBlock& BlockOf(const TpdfPageLayout& Layout, int32_t Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= Layout.Blocks.size() || Layout.Blocks[Index].Ops.empty())
    throw EpdfError(Format("Block %d gibt es nicht.", {int64_t{Index} + 1}));
  return Layout.Blocks[Index];
}

void Append(TBytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

}  // namespace

void PdfCheckLayout(TpdfDocument* Doc, const TpdfPageLayout& Layout) {
  // Writing an old layout's bytes back would silently undo every edit made since.
  if (Doc->GetPage(Layout.PageIndex)->ContentData() != Layout.Data)
    throw EpdfError("Die Seite wurde seit der Analyse geändert; bitte neu analysieren.");
}

void PdfRewriteContent(TpdfDocument* Doc, const TpdfPageLayout& Layout, const std::vector<int32_t>& Remove,
                       int32_t InsertBefore, int32_t InsertAfter, const std::string& Before, const std::string& After) {
  PdfCheckLayout(Doc, Layout);
  const TBytes& data = Layout.Data;
  const int32_t n = static_cast<int32_t>(Layout.Ops.size());
  std::vector<bool> flagged(static_cast<size_t>(n), false);
  for (int32_t a : Remove) {
    if (a < 0 || a >= n) continue;
    int32_t s = a;
    const int32_t p = Layout.Ops[a].PathStart;
    if (p >= 0 && p <= a) s = p;
    for (int32_t i = s; i <= a; ++i) flagged[i] = true;
  }
  TBytes out;
  out.reserve(data.size() + Before.size() + After.size() + 4);
  size_t c = 0;
  auto copyTo = [&](int64_t x) {
    const size_t end = static_cast<size_t>(std::clamp<int64_t>(x, 0, static_cast<int64_t>(data.size())));
    if (c < end) out.insert(out.end(), data.begin() + c, data.begin() + end);
  };
  auto setPos = [&](int64_t x) { c = static_cast<size_t>(std::clamp<int64_t>(x, 0, static_cast<int64_t>(data.size()))); };
  for (int32_t i = 0; i < n; ++i) {
    const TpdfPageOp& op = Layout.Ops[i];
    if (i == InsertBefore) {
      copyTo(op.OpStart);
      setPos(op.OpStart);
      Append(out, "\n");
      Append(out, Before);
      Append(out, "\n");
    }
    if (flagged[i]) {
      copyTo(op.OpStart);
      setPos(op.OpEnd);
    }
    if (i == InsertAfter) {
      copyTo(op.OpEnd);
      setPos(op.OpEnd);
      Append(out, "\n");
      Append(out, After);
      Append(out, "\n");
    }
  }
  copyTo(static_cast<int64_t>(data.size()));
  TpdfPage* page = Doc->GetPage(Layout.PageIndex);
  page->Dict()->Put("Contents", Doc->AddRef(std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), std::move(out))));
}

void PdfRemoveOps(TpdfDocument* Doc, const TpdfPageLayout& Layout, const std::vector<int32_t>& Ops) {
  PdfRewriteContent(Doc, Layout, Ops, -1, -1, "", "");
}

TpdfMatrix PdfConjugateMatrix(const TpdfMatrix& CTM, const TpdfMatrix& T) {
  return CTM.Multiply(T).Multiply(CTM.Invert());
}

void PdfDeleteBlocks(TpdfDocument* Doc, const TpdfPageLayout& Layout, const std::vector<int32_t>& Indices) {
  std::vector<int32_t> ops;
  for (int32_t i : Indices)
    if (i >= 0 && static_cast<size_t>(i) < Layout.Blocks.size())
      ops.insert(ops.end(), Layout.Blocks[i].Ops.begin(), Layout.Blocks[i].Ops.end());
  if (!ops.empty()) PdfRemoveOps(Doc, Layout, ops);
}

void PdfTransformBlock(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const TpdfMatrix& T) {
  const TpdfLayoutBlock& block = BlockOf(Layout, Index);
  const int32_t n = static_cast<int32_t>(Layout.Ops.size());
  int32_t first = block.Ops.front(), last = block.Ops.back();
  if (first < 0 || last >= n || first > last) throw EpdfError(Format("Block %d gibt es nicht.", {int64_t{Index} + 1}));
  const int32_t p = Layout.Ops[first].PathStart;
  if (p >= 0 && p < first) first = p;
  for (int32_t i = first; i <= last; ++i)
    if (Layout.Ops[i].InBT) throw EpdfError("Dieser Inhalt kann nur neu gesetzt werden.");
  const TpdfMatrix X = PdfConjugateMatrix(Layout.Ops[block.Ops.front()].CTM, T);
  const std::string cm = "q " + PdfFormatReal(X.A) + " " + PdfFormatReal(X.B) + " " + PdfFormatReal(X.C) + " " +
                         PdfFormatReal(X.D) + " " + PdfFormatReal(X.E) + " " + PdfFormatReal(X.F) + " cm";
  PdfRewriteContent(Doc, Layout, {}, first, last, cm, "Q");
}

void PdfRotateBlock(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, int32_t QuarterTurns) {
  const TpdfRect& R = BlockOf(Layout, Index).Box;
  const double cx = (R.Left + R.Right) / 2, cy = (R.Bottom + R.Top) / 2;
  const TpdfMatrix T = TpdfMatrix::Translate(-cx, -cy)
                           .Multiply(TpdfMatrix::Rotate((QuarterTurns % 4) * 90.0))
                           .Multiply(TpdfMatrix::Translate(cx, cy));
  PdfTransformBlock(Doc, Layout, Index, T);
}

void PdfReplaceBlockImage(TpdfDocument* Doc, const TpdfPageLayout& Layout, int32_t Index, const TBytes& Data) {
  const TpdfLayoutBlock& block = BlockOf(Layout, Index);
  const TpdfImage image = PdfLoadImage(Data);
  PdfRemoveOps(Doc, Layout, block.Ops);
  TpdfRect R = block.Box;
  if (image.Width > 0 && image.Height > 0) {
    const double bw = R.Right - R.Left, bh = R.Top - R.Bottom;
    const double s = std::min(bw / image.Width, bh / image.Height);
    const double w = image.Width * s, h = image.Height * s;
    R = TpdfRect::Create(R.Left + (bw - w) / 2, R.Bottom + (bh - h) / 2, R.Left + (bw + w) / 2, R.Bottom + (bh + h) / 2);
  }
  TpdfWriterFonts fonts;  // no font is drawn: never finished
  TpdfCanvas canvas(&fonts, Doc->GetPage(Layout.PageIndex));
  canvas.Image(image, R);
  canvas.Finish();
}
