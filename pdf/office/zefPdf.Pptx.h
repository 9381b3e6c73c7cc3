// PowerPoint presentations (.pptx, .pptm, .ppsx) to PDF pages: one page of the slide size per
// visible slide, every shape drawn at its own position; only the text inside a shape goes
// through the flow frame setter.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfCanvas;
class TpdfDocument;
class TpdfFlowBlock;
class TpdfFlowFrameSetter;
class TpdfWriterFonts;
class TpdfXmlNode;
class TZipFile;
struct TpdfFlowStyle;

// True when the bytes are a ZIP archive holding "ppt/presentation.xml"; never raises.
bool PdfIsPptx(const TBytes& Data);
// Appends one page per visible slide to ADoc. Bytes that are no ZIP archive, parts that are
// no XML and a missing presentation part raise; the pages made so far stay in ADoc.
void PdfImportPptx(TpdfDocument& ADoc, const TBytes& AData);

// A loaded package part with its relationships in the order of its relationships part.
class TPptxPart {
 public:
  TPptxPart();
  ~TPptxPart();
  TPptxPart(const TPptxPart&) = delete;
  TPptxPart& operator=(const TPptxPart&) = delete;

  // The resolved target of a relationship id; empty when unknown.
  std::string Rel(const std::string& AId) const;
  // Records a relationship; a repeated id replaces the target in its first place.
  void AddRel(const std::string& AId, const std::string& ATarget);

  std::string Path;  // without a leading slash
  std::unique_ptr<TpdfXmlNode> Xml;
  std::vector<std::pair<std::string, std::string>> Rels;  // id, target; document order

 private:
  std::unordered_map<std::string, size_t> FRelIndex;
};

using TPptxColor = std::vector<double>;  // R, G, B in 0..1; empty: no colour

struct TShapeFrame {
  double X = 0, Y = 0, W = 0, H = 0;  // slide points, y downwards
  bool FlipH = false, FlipV = false;
  bool Valid = false;
};

struct TGroupTransform {
  double OffX = 0, OffY = 0, ChOffX = 0, ChOffY = 0, ScaleX = 1, ScaleY = 1;
  TShapeFrame Apply(const TShapeFrame& F) const;
};

class TPptxConverter {
 public:
  // Groups and fallbacks nested deeper than this are left out.
  static constexpr int32_t kMaxShapeDepth = 64;

  // Raises EZipException when the bytes are no ZIP archive.
  TPptxConverter(TpdfDocument* ADoc, const TBytes& AData);
  ~TPptxConverter();
  TPptxConverter(const TPptxConverter&) = delete;
  TPptxConverter& operator=(const TPptxConverter&) = delete;

  // The slide loop; once per converter.
  void Run();

  // Package, theme and colours (public for the tests).
  TBytes ReadEntry(const std::string& AName) const;
  TPptxPart* LoadPart(const std::string& APath);
  static std::string NormalizePath(std::string_view APath);
  static std::string FindRelTarget(const TPptxPart* APart, std::string_view APrefix);
  void LoadTheme(TPptxPart* AMaster);
  TPptxColor ResolveColor(const TpdfXmlNode* E) const;
  static TPptxColor HexColor(std::string_view AText);
  static bool PlaceholderOf(const TpdfXmlNode* AShape, std::string& AType, std::string& AIdx);
  static std::string PlaceholderClass(const std::string& AType);
  static TpdfXmlNode* FindPlaceholder(const TPptxPart* APart, const std::string& AType, const std::string& AIdx);
  std::string ThemeFont(const std::string& AName) const;
  // EMU text to points; ADefault for empty, non-numeric or non-finite text.
  static double EmuToPt(const std::string& AText, double ADefault);
  double FlipY(double Y) const { return FSlideH - Y; }
  double SlideWidth() const { return FSlideW; }
  double SlideHeight() const { return FSlideH; }

 private:
  struct TTextContext;

  // Text bodies.
  void DrawTextBody(const TpdfXmlNode* ATxBody, const TShapeFrame& AFrame, const TpdfXmlNode* AShape,
                    const TPptxPart* APart, const std::string& APhType, const std::string& APhIdx, bool AInCell);
  std::vector<const TpdfXmlNode*> LevelChain(const TpdfXmlNode* AShape, const TPptxPart* APart,
                                             const std::string& APhType, const std::string& APhIdx, int32_t ALevel);
  void ReadParagraph(TTextContext& C, const TpdfXmlNode* P);
  bool CellOrShapeColor(const TTextContext& C, TPptxColor& AColor) const;
  TpdfFlowStyle RunStyle(const TTextContext& C, const TpdfXmlNode* ARPr, const TpdfXmlNode* APPr);

  // Shapes.
  void DrawShapeTree(const TpdfXmlNode* AContainer, const TPptxPart* APart, const TGroupTransform& T,
                     bool ASkipPlaceholders, int32_t ADepth);
  void DrawShape(const TpdfXmlNode* AShape, const TPptxPart* APart, const TGroupTransform& T);
  void DrawPicture(const TpdfXmlNode* APic, const TPptxPart* APart, const TGroupTransform& T);
  void DrawTable(const TpdfXmlNode* AFrame, const TPptxPart* APart, const TGroupTransform& T);
  void DrawBackground();
  bool DrawImage(const TPptxPart* APart, const TpdfXmlNode* ABlip, const TShapeFrame& F);
  TShapeFrame ReadXfrm(const TpdfXmlNode* AXfrm) const;
  bool ResolveFill(const TpdfXmlNode* ASpPr, const TpdfXmlNode* AStyle, TPptxColor& AColor) const;
  bool ResolveLine(const TpdfXmlNode* ASpPr, const TpdfXmlNode* AStyle, TPptxColor& AColor, double& AWidth) const;
  void DrawGeometry(const TShapeFrame& F, const std::string& APreset, bool AFill, const TPptxColor& AFillColor,
                    bool AStroke, const TPptxColor& AStrokeColor, double AWidth);

  TBytes FData;
  std::unique_ptr<TZipFile> FZip;
  TpdfDocument* FDoc;
  std::unique_ptr<TpdfWriterFonts> FFonts;
  std::unique_ptr<TpdfFlowFrameSetter> FFrames;
  std::unordered_map<std::string, std::unique_ptr<TPptxPart>> FParts;
  std::map<std::string, TPptxColor> FTheme;
  std::string FMajorFont = "Calibri Light";
  std::string FMinorFont = "Calibri";
  std::map<std::string, std::string> FClrMap;
  double FSlideW = 720, FSlideH = 540;
  TpdfCanvas* FCanvas = nullptr;
  int32_t FPageIndex = 0;
  TPptxPart* FSlide = nullptr;
  TPptxPart* FLayout = nullptr;
  TPptxPart* FMaster = nullptr;
  std::unordered_map<std::string, int32_t> FImages;  // picture part to XObject number, -1 when undecodable
  TPptxColor FCellTextColor;
  bool FCellTextBold = false;
};
