// Tagged content and artifacts on the canvas: marked-content sequences that belong to
// structure elements, and page furniture outside the logical structure.
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.SysUtils.h"

void TpdfCanvas::BeginTag(TpdfStructElement* AElement) {
  if (!FPage) throw EpdfError("Tags nur auf Seiten, nicht in Form-XObjects.");
  if (!AElement || AElement->IsRoot()) throw EpdfError("BeginTag braucht ein Strukturelement.");
  TpdfStructTree* tree = AElement->Tree();
  const int32_t page = FPage->Index();
  // The tree counts the page's existing content and every MCID handed out on it, so two
  // canvases on one page never share a number.
  const int32_t mcid = tree->NextMcid(page, 0);
  FTagTree = tree;
  AElement->AddContent(page, mcid, 0);
  FBuilder->Append(PdfAsciiBytes("/" + PdfEscapeName(AElement->StructType()) + " <</MCID " + IntToStr(mcid) +
                                 ">> BDC\n"));
  ++FTagDepth;
}

void TpdfCanvas::EndTag() {
  if (FTagDepth == 0) throw EpdfError("EndTag ohne BeginTag.");
  FBuilder->EndMarked();
  --FTagDepth;
}

void TpdfCanvas::BeginArtifact(const std::string& AType) {
  if (AType.empty())
    FBuilder->BeginMarked("Artifact");
  else
    FBuilder->Append(PdfAsciiBytes("/Artifact <</Type /" + PdfEscapeName(AType) + ">> BDC\n"));
  ++FTagDepth;
}

void TpdfCanvas::EndArtifact() { EndTag(); }
