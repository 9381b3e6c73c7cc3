// Dynamic XFA forms laid out into ordinary pages: the template is bound to the first data
// record, flowed into page-sized lists of items, drawn into new page content and turned
// into AcroForm fields; afterwards the XFA packets are gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TpdfXmlNode;

namespace zef::pdf::xfa {

// Instances of one repeating container; min and initial are capped too.
constexpr int32_t kXfaMaxInstances = 10000;
// Instances of all containers of one layout: nested repeats multiply, each level within its cap.
constexpr int64_t kXfaMaxLayoutInstances = 100000;
// Pages one layout may build.
constexpr int32_t kXfaMaxPages = 5000;
// Nesting of subforms and of rich text; deeper content is skipped.
constexpr int32_t kXfaMaxDepth = 100;
// Base64 text of one embedded image; a longer one is left out.
constexpr size_t kXfaMaxImageText = size_t(32) << 20;

enum TItemKind : uint8_t { ikText = 0, ikRect, ikLine, ikImage, ikField };

// One laid-out piece of a page; layout coordinates, top-left origin, y down.
struct TItem {
  TItemKind Kind = ikText;
  double X = 0, Y = 0, W = 0, H = 0;
  std::string Text;
  std::string Font;
  double Size = 0;
  bool Bold = false, Italic = false;
  std::vector<double> Color;   // three components 0..1 or empty for black
  std::vector<double> Fill;    // empty: no fill
  std::vector<double> Stroke;  // empty: no stroke
  double LineW = 0;
  char HAlign = 'l';
  char VAlign = 't';
  char Slope = '\\';
  TBytes Image;
  TpdfFieldType FieldType = ftText;
  std::string FieldName;
  bool Multiline = false;
  std::vector<std::string> Options;
  std::string ExportValue;
  bool Checked = false;
  bool ReadOnly = false;
};

// A piece of the flow that is never split across pages.
class TBlock {
 public:
  std::vector<TItem> Items;
  double H = 0;
  bool PageBreak = false;  // no items, height 0: asks for a new page
  void Shift(double DX, double DY, size_t AFrom);
};

using TBlockList = std::vector<std::unique_ptr<TBlock>>;

struct TContentArea {
  double X = 0, Y = 0, W = 0, H = 0;
};

struct TPageArea {
  const TpdfXmlNode* Node = nullptr;  // nil for the built-in default
  double W = 612, H = 792;
  std::vector<TContentArea> Areas;
};

// An XFA measurement in points; no unit means inches; unreadable or non-finite counts 0.
double XfaMeasure(const std::string& S, double ADefault);
std::string XfaAttrOf(const TpdfXmlNode* Node, const std::string& AName, const std::string& ADefault);
TpdfXmlNode* XfaChildOf(const TpdfXmlNode* Node, const std::string& ALocal);
// "r,g,b" as 0..1 (not clamped); empty unless exactly three parts.
std::vector<double> XfaColor(const TpdfXmlNode* ColorNode);
TpdfXmlNode* XfaNthChild(const TpdfXmlNode* AParent, const std::string& ALocal, int64_t AIndex);
TpdfXmlNode* XfaFindElement(const TpdfXmlNode* ARoot, const std::string& ALocal);
std::string XfaValueText(const TpdfXmlNode* AValue);
void XfaAppendRichText(const TpdfXmlNode* ANode, std::string& S);

// One run over a document, the parsed template root and the data record (may be nil).
class TXfaLayouter {
 public:
  TXfaLayouter(TpdfDocument* ADocument, const TpdfXmlNode* ATemplate, const TpdfXmlNode* AData);
  ~TXfaLayouter();
  TXfaLayouter(const TXfaLayouter&) = delete;
  TXfaLayouter& operator=(const TXfaLayouter&) = delete;

  // Lays out, replaces the document's pages, draws them and adds the fields; the number of
  // pages built, 0 (nothing changed) without a root subform.
  int32_t Run();

  TpdfWriterFont* FontFor(const std::string& AFamily, bool ABold, bool AItalic);
  void ReadPageSet(const TpdfXmlNode* ARoot);
  const std::vector<TPageArea>& PageAreas() const { return FPageAreas; }

  // Binding
  const TpdfXmlNode* Bind(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, int64_t AIndex) const;
  std::vector<const TpdfXmlNode*> Occurrences(const TpdfXmlNode* ANode, const TpdfXmlNode* AData) const;
  std::string FieldValue(const TpdfXmlNode* ANode, const TpdfXmlNode* AData) const;

  // Leaves
  void LayoutDraw(const TpdfXmlNode* ANode, TBlock& ABlock, double& W, double& H, double OX, double OY);
  void LayoutField(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, TBlock& ABlock, double& W, double& H, double OX,
                   double OY, double ADefaultW);
  void LayoutExclGroup(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, TBlock& ABlock, double& W, double& H,
                       double OX, double OY);
  void AddBorder(const TpdfXmlNode* ANode, TBlock& ABlock, double X, double Y, double W, double H);
  double TextHeight(const std::string& AText, const std::string& AFamily, bool ABold, bool AItalic, double ASize,
                    double AWidth);
  std::string UniqueName(const std::string& AName);

  // Flow
  void FlowChildren(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, TBlockList& ABlocks, double AAvailW);
  std::unique_ptr<TBlock> ChildBlock(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, double ADefaultW);
  void LayoutSubform(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, TBlock& ABlock, double& W, double& H,
                     double OX, double OY, double ADefaultW);

  // Pagination: the item lists of the pages the blocks fill (master content first).
  std::vector<std::vector<TItem>> Paginate(const TBlockList& ABlocks);
  void RenderPage(int32_t APageIndex, const std::vector<TItem>& AItems);

 private:
  void NewPage(std::vector<std::vector<TItem>>& APages, double& ACursor);
  void LayoutTableRow(const TpdfXmlNode* ARow, const TpdfXmlNode* AData, const std::vector<double>& AColumns,
                      TBlockList& ABlocks);

  TpdfDocument* FDoc;
  const TpdfXmlNode* FTemplate;
  const TpdfXmlNode* FData;
  std::unique_ptr<TpdfWriterFonts> FFonts;
  std::unordered_map<std::string, TpdfWriterFont*> FFontCache;
  std::unordered_map<std::string, int32_t> FNames;
  std::unordered_set<std::string> FGivenNames;
  std::vector<TPageArea> FPageAreas;
  int32_t FDepth = 0;  // open subform levels
  mutable int64_t FInstances = 0;  // container instances handed out so far
};

}  // namespace zef::pdf::xfa

// Lays a dynamic XFA form out into ordinary pages with AcroForm fields and removes the XFA
// entry; the number of pages built, 0 when there is no template or no root subform.
int32_t PdfRenderDynamicXfa(TpdfDocument* ADocument);
